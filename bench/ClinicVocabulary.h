// Words the generated clinic is made of: drug, herb and service names, their packings and
// units, makers, and patients' surnames and given names.
#pragma once

#include <span>

namespace vocabulary {

using Words = std::span<const char *const>;

// Western drugs: active ingredients, salt or kind prefixes, dosage forms.
Words drugStems();
Words drugPrefixes();
struct DosageForm
{
    const char *name; // "胶囊"
    const char *unit; // "盒"
    Words packings;   // "0.25g*24粒"
};
std::span<const DosageForm> drugForms();
std::span<const DosageForm> patentForms();

// Chinese patent medicines: formula names ("板蓝根", "六味地黄").
Words patentStems();

// Herbal pieces, sold by the gram: herbs, their processing and origin prefixes, packings.
Words herbs();
Words herbProcessing();
Words herbOrigins();
Words herbPackings();

// Services and materials.
Words examParts();
Words examModes();
Words treatments();
Words labTests();
Words serviceVariants();
Words materials();
Words materialSizes();
Words registrations();
Words departments();
Words otherItems();

// Makers, shown after a drug's name: "(华康)".
Words makers();

// Patients.
Words surnames();
Words givenNameCharacters();

} // namespace vocabulary

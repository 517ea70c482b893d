// Un_Interface: the pinyin mnemonics of Chinese names, by the GB2312 order of their characters.
#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>

// The pinyin initial of the character whose GBK bytes start gbk: an upper-case letter 'A' to 'Z'
// for a GB2312 level-1 character, else QChar(0) (other characters, ASCII, an empty text).
QChar PinyinInitial(QByteArrayView gbk);

// The mnemonic of a text: each level-1 character becomes its upper-case initial; every other
// character (ASCII, level-2, characters outside GB2312) is copied as it stands.
QString PinyinCode(const QString &text);

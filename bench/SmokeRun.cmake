# The benchmarks' CTest entry: makes a tiny clinic database with the generator and runs every
# benchmark once on it, so that CI proves the generator and each benchmark still work.
# cmake -DBIN=<build>/bin -DBENCH=<build>/bench -DWORK=<folder> -P SmokeRun.cmake
file(REMOVE_RECURSE "${WORK}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

run("${BIN}/brelvin-bench-db" --items 2000 --charges 2000 --lines-per-charge 5 "${WORK}")
set(once --benchmark_min_time=0.001)
run("${BENCH}/bench_clinic" "--db=${WORK}" --report-rows=2000 --startup-idle-ms=50 ${once})
run("${BENCH}/bench_dataset" ${once})
run("${BENCH}/bench_report" ${once})

# Fails when a test that CTest runs on PipeWire's JACK would not load
# PipeWire's libjack, or would not ask the fixture for a PipeWire: such a
# test starts jackd instead and passes without PipeWire ever being tested.
# The environment of the discovered tests is set apart from their discovery
# (tests/CMakeLists.txt says why), so it is read back here as CTest has it.
# Run by CTest: cmake -DCTEST=<ctest> -DBUILD_DIR=<build> -DPIPEWIRE_JACK_DIR=<dir> -P CheckPipeWireRegistration.cmake

cmake_policy(SET CMP0057 NEW)

foreach(var CTEST BUILD_DIR PIPEWIRE_JACK_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "CheckPipeWireRegistration.cmake needs -D${var}=...")
    endif()
endforeach()

execute_process(COMMAND ${CTEST} --show-only=json-v1 -R "^PipeWire\\.|\\.PipeWire$"
    WORKING_DIRECTORY ${BUILD_DIR}
    OUTPUT_VARIABLE json
    ERROR_VARIABLE errors
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests:\n${errors}")
endif()

string(JSON count LENGTH "${json}" tests)
if(count LESS 2)
    message(FATAL_ERROR "${count} test(s) run on PipeWire: the launcher's tests and the whole program are expected")
endif()
set(wanted "TESSALY_TEST_JACK=pipewire" "LD_LIBRARY_PATH=${PIPEWIRE_JACK_DIR}")
set(wrong "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    set(environment "")
    string(JSON properties ERROR_VARIABLE none LENGTH "${json}" tests ${i} properties)
    if(NOT none AND properties GREATER 0)
        math(EXPR lastProperty "${properties} - 1")
        foreach(p RANGE ${lastProperty})
            string(JSON property GET "${json}" tests ${i} properties ${p} name)
            if(property STREQUAL "ENVIRONMENT")
                string(JSON values LENGTH "${json}" tests ${i} properties ${p} value)
                math(EXPR lastValue "${values} - 1")
                foreach(v RANGE ${lastValue})
                    string(JSON value GET "${json}" tests ${i} properties ${p} value ${v})
                    list(APPEND environment "${value}")
                endforeach()
            endif()
        endforeach()
    endif()
    foreach(variable IN LISTS wanted)
        if(NOT variable IN_LIST environment)
            string(APPEND wrong "\n  ${name}: no ${variable} in its environment (${environment})")
        endif()
    endforeach()
endforeach()
if(wrong)
    message(FATAL_ERROR "Tests meant for PipeWire would run on jackd:${wrong}")
endif()
message(STATUS "${count} tests run on PipeWire's JACK")

# Builds every layout twice (and the test skin at another scale twice) and fails unless
# both runs give the same bytes.
#   cmake -DBUILDER=<skinbuilder> -DKEY=<private key file> -DOUT=<scratch folder> -P CheckReproducible.cmake
execute_process(COMMAND "${BUILDER}" list OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list the layouts")
endif()
string(REGEX MATCHALL "[^\n\t]+\t" layouts "${listing}")
file(MAKE_DIRECTORY "${OUT}")

function(build_twice layout suffix)
    foreach(run a b)
        execute_process(COMMAND "${BUILDER}" ${layout} "${KEY}" "${OUT}/${layout}${suffix}.${run}.k48skin" ${ARGN}
                        RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${layout}${suffix}: the builder failed")
        endif()
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                        "${OUT}/${layout}${suffix}.a.k48skin" "${OUT}/${layout}${suffix}.b.k48skin"
                    RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
        message(FATAL_ERROR "${layout}${suffix}: two runs gave different packages")
    endif()
    file(REMOVE "${OUT}/${layout}${suffix}.a.k48skin" "${OUT}/${layout}${suffix}.b.k48skin")
    message(STATUS "${layout}${suffix}: the same bytes twice")
endfunction()

foreach(entry IN LISTS layouts)
    string(STRIP "${entry}" layout)
    build_twice(${layout} "")
endforeach()
build_twice(widgets-test "@1.5x" --scale 1.5)

# Fails when the system's targets (names starting with "brumvelt") depend on each other
# in a cycle. CMake accepts cycles among static libraries, so nothing else stops one.
#   cmake -DSOURCE_DIR=<source> -DOUT=<scratch folder> [-DGENERATOR=<name>]
#         [-DOPTIONS=<-DNAME=value|-DNAME=value...>] [-DEXPECT=<targets>] -P CheckTargetGraph.cmake
#     configures the source once more in the scratch folder, with the build's options, and
#     checks the target graph CMake writes (cmake --graphviz); the build folder is left alone;
#   cmake -DDOT=<file.dot> [-DEXPECT=<targets>] -P CheckTargetGraph.cmake
#     checks a graph written before.
# EXPECT lists targets (separated by "|") that must be in the graph, so an empty or renamed
# graph cannot pass.

cmake_minimum_required(VERSION 3.22)

if(NOT DOT)
    if(NOT SOURCE_DIR OR NOT OUT)
        message(FATAL_ERROR "give DOT, or SOURCE_DIR and OUT")
    endif()
    file(REMOVE_RECURSE "${OUT}")
    file(MAKE_DIRECTORY "${OUT}/build")
    # One graph for the whole build, none per target.
    file(WRITE "${OUT}/build/CMakeGraphVizOptions.cmake"
        "set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
    set(DOT "${OUT}/targets.dot")
    string(REPLACE "|" ";" OPTIONS "${OPTIONS}")
    set(generator_args)
    if(GENERATOR)
        set(generator_args -G "${GENERATOR}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${OUT}/build" ${generator_args}
            ${OPTIONS} "--graphviz=${DOT}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${DOT}")
        message(FATAL_ERROR "configuring for the target graph failed (${rc}): ${err}")
    endif()
endif()

file(STRINGS "${DOT}" lines)
set(nodes)
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*\"([^\"]+)\" \\[ label = \"([^\"]+)\"")
        set(node "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")
        if(name MATCHES "^brumvelt")
            list(APPEND nodes "${node}")
            set(name_${node} "${name}")
            set(out_${node})
        endif()
    endif()
endforeach()
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*\"([^\"]+)\" -> \"([^\"]+)\"")
        set(from "${CMAKE_MATCH_1}")
        set(to "${CMAKE_MATCH_2}")
        if(from IN_LIST nodes AND to IN_LIST nodes)
            list(APPEND out_${from} "${to}")
        endif()
    endif()
endforeach()

set(names)
foreach(node IN LISTS nodes)
    list(APPEND names "${name_${node}}")
endforeach()
string(REPLACE "|" ";" EXPECT "${EXPECT}")
foreach(expected IN LISTS EXPECT)
    if(NOT expected IN_LIST names)
        message("missing: ${expected}")
        message(FATAL_ERROR "${expected} is not in the target graph ${DOT}")
    endif()
endforeach()

# Takes away, again and again, the targets that depend on none of those left. What
# stays depends on a cycle.
set(left ${nodes})
set(removed TRUE)
while(removed)
    set(removed FALSE)
    set(next)
    foreach(node IN LISTS left)
        set(depends FALSE)
        foreach(to IN LISTS out_${node})
            if(to IN_LIST left)
                set(depends TRUE)
                break()
            endif()
        endforeach()
        if(depends)
            list(APPEND next "${node}")
        else()
            set(removed TRUE)
        endif()
    endforeach()
    set(left ${next})
endwhile()

if(left)
    # Every target left depends on another one left: walking such edges must come back.
    list(GET left 0 node)
    set(path)
    while(NOT node IN_LIST path)
        list(APPEND path "${node}")
        foreach(to IN LISTS out_${node})
            if(to IN_LIST left)
                set(node "${to}")
                break()
            endif()
        endforeach()
    endwhile()
    list(FIND path "${node}" start)
    list(SUBLIST path ${start} -1 cycle)
    set(text)
    foreach(n IN LISTS cycle)
        string(APPEND text "${name_${n}} -> ")
    endforeach()
    # Unwrapped on its own line, where a test can read it.
    message("cycle: ${text}${name_${node}}")
    message(FATAL_ERROR "the target graph has a cycle")
endif()

list(LENGTH nodes count)
message(STATUS "no cycle among the ${count} targets of the system")

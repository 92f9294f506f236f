# cmake -P script that writes a gzip-compressed man page.
#   -DINPUT=page.1 -DOUTPUT=page.1.gz -DGZIP=gzip      compresses a written page
#   -DCLI=tessellon-cli -DOUTPUT=page.1.gz -DGZIP=gzip  makes the page from the CLI's --help
# gzip runs with -n so the package is the same byte for byte on every build.

function(roff_escape text out)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(CLI)
    execute_process(COMMAND ${CLI} --version OUTPUT_VARIABLE version_line
                    RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${CLI} --version failed (${rc})")
    endif()
    execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${CLI} --help failed (${rc})")
    endif()
    string(REGEX REPLACE "^tessellon-cli " "" version "${version_line}")

    # The commands are the indented lines after "Commands:".
    string(FIND "${help}" "Commands:" at)
    if(at LESS 0)
        message(FATAL_ERROR "${CLI} --help lists no commands")
    endif()
    string(SUBSTRING "${help}" ${at} -1 commands)
    string(REPLACE "\n" ";" lines "${commands}")
    set(items "")
    foreach(line ${lines})
        if(line MATCHES "^  +([^ ]+)(.*)$")
            roff_escape("${CMAKE_MATCH_1}" name)
            string(STRIP "${CMAKE_MATCH_2}" rest)
            roff_escape("${rest}" rest)
            string(APPEND items ".TP\n.B ${name}\n${rest}\n")
        endif()
    endforeach()
    if(items STREQUAL "")
        message(FATAL_ERROR "${CLI} --help lists no commands")
    endif()

    set(page ".TH TESSELLON\\-CLI 1 \"\" \"Tessellon ${version}\" \"User Commands\"
.SH NAME
tessellon\\-cli \\- headless command line of the Tessellon IDE
.SH SYNOPSIS
.B tessellon\\-cli
.I COMMAND
.RI [ ARGS ...]
.br
.B tessellon\\-cli
.BR \\-\\-version \" | \" \\-\\-help
.SH DESCRIPTION
.B tessellon\\-cli
runs the IDE's libraries without windows: the lexer, the PHP code model, the beautifier,
the debugger and the editor's file detection. Tests, benchmarks and bug reports use it.
It finds its program data the way
.BR tessellon (1)
does;
.B tessellon\\-cli paths
shows where.
.SH COMMANDS
${items}.SH OPTIONS
.TP
.BR \\-\\-version \", \" \\-v
Print the version and exit.
.TP
.BR \\-\\-help \", \" \\-h
Print the list of commands and exit.
.SH EXIT STATUS
0 on success, 1 when a command fails, 2 for a usage error.
.SH SEE ALSO
.BR tessellon (1)
")
    set(INPUT ${OUTPUT}.tmp)
    file(WRITE ${INPUT} "${page}")
endif()

if(NOT INPUT OR NOT OUTPUT OR NOT GZIP)
    message(FATAL_ERROR "usage: cmake -DINPUT=... | -DCLI=... -DOUTPUT=... -DGZIP=... -P")
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT}.part
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${INPUT}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
if(CLI)
    file(REMOVE ${INPUT})
endif()

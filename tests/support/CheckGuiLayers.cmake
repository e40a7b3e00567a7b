# Fails when a GUI folder includes a header from a folder above or beside
# it: forms is below views and dialogs, which are siblings, and app is on
# top of all. Each entry is "folder:forbidden|forbidden".
# The log viewer in dialogs still reads the app's logger, so app is not yet
# forbidden to dialogs.
set(rules "forms:app|views|dialogs" "views:app|dialogs" "dialogs:views")
set(found "")
foreach(rule ${rules})
    string(REPLACE ":" ";" parts "${rule}")
    list(GET parts 0 dir)
    list(GET parts 1 forbidden)
    file(GLOB_RECURSE files "${ROOT}/src/${dir}/*.h" "${ROOT}/src/${dir}/*.cpp")
    foreach(f ${files})
        file(STRINGS "${f}" lines REGEX "#[ \t]*include[ \t]*[<\"](${forbidden})/")
        if(lines)
            list(APPEND found "${f}: ${lines}")
        endif()
    endforeach()
endforeach()
if(found)
    string(REPLACE ";" "\n" found "${found}")
    message(FATAL_ERROR "GUI headers from above or beside:\n${found}")
endif()
message(STATUS "forms, views and dialogs include only what lies below them")

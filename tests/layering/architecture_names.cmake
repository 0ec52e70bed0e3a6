# Fails when ARCHITECTURE.md does not name a source file of the program, its tools or its
# benchmarks: by its path from the top folder, or by its bare name where no other file has it.
# Run as: cmake -DSOURCE_DIR=<top folder> -P architecture_names.cmake
file(READ ${SOURCE_DIR}/ARCHITECTURE.md architecture)
set(folders core platform batch cli dialogs editor app launcher tools bench tests/support)
set(files)
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.ui
         ${SOURCE_DIR}/${folder}/*.in ${SOURCE_DIR}/${folder}/*.sh ${SOURCE_DIR}/${folder}/*.py)
    list(APPEND files ${found})
endforeach()
set(missing)
foreach(path IN LISTS files)
    get_filename_component(name ${path} NAME)
    set(sameName ${files})
    list(FILTER sameName INCLUDE REGEX "(^|/)${name}$")
    list(LENGTH sameName count)
    string(FIND "${architecture}" "${path}" atPath)
    string(FIND "${architecture}" "`${name}`" atName)
    if(atPath EQUAL -1 AND (count GREATER 1 OR atName EQUAL -1))
        list(APPEND missing ${path})
    endif()
endforeach()
if(missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "ARCHITECTURE.md does not name:\n  ${text}")
endif()

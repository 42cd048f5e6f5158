# Configuration files, home folder, password hashes and the file logs.
target_sources(horalog_data PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/appconfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filelog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/homefolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inifile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/passwordhash.cpp
)

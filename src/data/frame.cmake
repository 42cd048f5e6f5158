# Language texts, rights and operators of the application frame.
target_sources(horalog_data PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/language.cpp
    ${CMAKE_CURRENT_LIST_DIR}/languagedb.cpp
    ${CMAKE_CURRENT_LIST_DIR}/languagetexts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rights.cpp
    ${CMAKE_CURRENT_LIST_DIR}/users.cpp
)

# Tests of the language texts, rights and operators of the application frame.
horalog_add_test(test_data_language
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_language.cpp
    LIBS horalog_data GTest::gtest_main
    LABELS Unit
    TIMEOUT 60)
horalog_add_test(test_data_rights
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rights.cpp
    LIBS horalog_data GTest::gtest_main
    LABELS Unit
    TIMEOUT 60)
horalog_add_test(test_data_users
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_users.cpp
    LIBS horalog_test_db GTest::gtest_main
    LABELS Unit Integration
    TIMEOUT 300)

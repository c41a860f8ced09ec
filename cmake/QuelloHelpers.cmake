# Adds every folder below ROOT that has a CMakeLists.txt. A folder with a
# CMakeLists.txt is added as a whole (it adds its own children); a folder without
# one is searched further down.
function(quello_add_tree root)
  set(dir ${CMAKE_SOURCE_DIR}/${root})
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  if(EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${root})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child})
      quello_add_tree(${root}/${child})
    endif()
  endforeach()
endfunction()

# Keeps only the listed sources that exist (relative to the calling folder), warning
# about the others, so that a test file still being written does not stop the whole
# tree from configuring. The warning shows in every configure until it is mended.
function(quello_existing_sources out)
  set(found)
  foreach(src IN LISTS ARGN)
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(EXISTS ${path})
      list(APPEND found ${src})
    else()
      message(WARNING "missing source ${path}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The main of every test program, compiled once.
function(quello_test_main_library)
  if(TARGET quello_test_main)
    return()
  endif()
  # The folders are written into one small generated source of the build folder
  # (tests/support/BuildPaths.h says why): every file of the checkout compiles the same
  # wherever the checkout and its build lie.
  set(paths_source ${CMAKE_BINARY_DIR}/quello_build_paths.cpp)
  quello_string_literal(source_dir "${CMAKE_SOURCE_DIR}")
  quello_string_literal(binary_dir "${CMAKE_BINARY_DIR}")
  quello_string_literal(plugin_dir "${QUELLO_PLUGIN_DIR}")
  file(CONFIGURE OUTPUT ${paths_source} CONTENT
"#include \"tests/support/BuildPaths.h\"

namespace qtestbuild {

const char* sourceDir() { return \"${source_dir}\"; }
const char* binaryDir() { return \"${binary_dir}\"; }
const char* pluginDir() { return \"${plugin_dir}\"; }
const char* tarselProgram() { return \"${binary_dir}/bin/QuelloTarsel\"; }
const char* utilityProgram() { return \"${binary_dir}/bin/QuelloUtility\"; }

} // namespace qtestbuild
")
  add_library(quello_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp ${paths_source})
  target_link_libraries(quello_test_main PUBLIC GTest::gtest)
  target_include_directories(quello_test_main PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# Sets out to the value as the inside of a C string literal.
function(quello_string_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The headers nearly every test program includes, compiled once into a header that all
# test programs reuse: parsing them took a large share of each test file's compile.
# It is built with the test programs' own flags (a header precompiled with other
# flags is not used); -fPIC as Qt asks of code that uses it.
function(quello_test_pch_library)
  if(TARGET quello_test_pch)
    return()
  endif()
  add_library(quello_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_compile_options(quello_test_pch PRIVATE -fPIC ${QUELLO_TEST_SOURCE_FLAGS})
  target_link_libraries(quello_test_pch PRIVATE GTest::gtest Qt5::Core Threads::Threads)
  target_precompile_headers(quello_test_pch PRIVATE
    <gtest/gtest.h>
    <QCoreApplication> <QDir> <QFile> <QFileInfo> <QProcess> <QProcessEnvironment>
    <QRegularExpression> <QStandardPaths> <QString> <QStringList> <QTemporaryDir>
    <algorithm> <cmath> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
    <memory> <optional> <string> <vector>)
endfunction()

# quello_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [ENV VAR=value ...] [LABELS ...])
# A GoogleTest executable; its cases are registered with CTest one by one. ENV entries
# are set by the test program itself before the tests run (tests/TestMain.cpp).
function(quello_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  quello_existing_sources(T_SOURCES ${T_SOURCES})
  if(NOT T_SOURCES)
    message(WARNING "test ${T_NAME} has no sources yet")
    return()
  endif()
  quello_test_main_library()
  string(REPLACE ";" "|" test_env "${T_ENV}")
  string(REPLACE "\\" "\\\\" test_env "${test_env}")
  string(REPLACE "\"" "\\\"" test_env "${test_env}")
  set(env_source ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cpp)
  file(CONFIGURE OUTPUT ${env_source}
    CONTENT "extern const char* const quelloTestEnvironment;\nconst char* const quelloTestEnvironment = \"${test_env}\";\n")
  add_executable(${T_NAME} ${T_SOURCES} ${env_source})
  # Two lines that need none of the shared header, whose loading took over a second
  # of each test program's build.
  set_source_files_properties(${env_source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_compile_options(${T_NAME} PRIVATE -fPIC ${QUELLO_TEST_SOURCE_FLAGS})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quello_test_main GTest::gtest GTest::gmock Qt5::Core Threads::Threads)
  quello_test_pch_library()
  target_precompile_headers(${T_NAME} REUSE_FROM quello_test_pch)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The environment is set by the test program itself (tests/TestMain.cpp).
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()

# quello_add_fuzz(NAME name SOURCES a.cpp ... LIBS ...)
# With QUELLO_FUZZ and clang: a libFuzzer binary. Otherwise the same entry point is
# linked with a small driver that replays the seed corpus, and CTest runs it. The
# seeds of every target live in corpus/<target name> beside its CMakeLists.txt
# (scripts/run-fuzzers.sh finds them by the same rule); a target without them
# fails its replay test.
function(quello_add_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  quello_existing_sources(F_SOURCES ${F_SOURCES})
  if(NOT F_SOURCES)
    message(WARNING "fuzz target ${F_NAME} has no sources yet")
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
  if(QUELLO_FUZZ)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    # The replay driver is compiled once for every target (with the flags of the
    # first fuzz folder, which are every fuzz folder's); its main() comes from the
    # archive.
    if(NOT TARGET quello_fuzz_replay)
      add_library(quello_fuzz_replay STATIC ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    endif()
    target_link_libraries(${F_NAME} PRIVATE quello_fuzz_replay)
    if(QUELLO_TESTS)
      add_test(NAME ${F_NAME}.replay COMMAND ${F_NAME} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
      set_tests_properties(${F_NAME}.replay PROPERTIES TIMEOUT 300 LABELS fuzz-replay)
    endif()
  endif()
endfunction()

# quello_add_bench(NAME name SOURCES a.cpp ... LIBS ...)
function(quello_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  quello_existing_sources(B_SOURCES ${B_SOURCES})
  if(NOT B_SOURCES)
    message(WARNING "benchmark ${B_NAME} has no sources yet")
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
endfunction()

# quello_bench_programs(name): gives benchmark <name> the paths of both built programs
# (bench/BuiltPrograms.h) and builds them before it.
function(quello_bench_programs name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}_programs.cpp)
  file(GENERATE OUTPUT ${source} CONTENT
"#include \"bench/BuiltPrograms.h\"

const char* const benchTarselProgram = \"$<TARGET_FILE:QuelloTarsel>\";
const char* const benchUtilityProgram = \"$<TARGET_FILE:QuelloUtility>\";
")
  target_sources(${name} PRIVATE ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  add_dependencies(${name} QuelloTarsel QuelloUtility)
endfunction()

# The Qt and standard headers most of the product's sources include, compiled once
# for all of its libraries: each of the product's compiles parsed them again. A header
# precompiled with other flags is not used, so the libraries are grouped by their
# compile options and each group gets a header built with exactly those options. The
# programs and tools (executables, built as position-independent executables) parse
# the headers themselves: they are a few small files.
set(QUELLO_PRODUCT_FOLDERS platform plugins engine shared analysis utility)
function(quello_product_pch)
  if(NOT QUELLO_PRODUCT_PCH)
    return()
  endif()
  set(groups)
  list(JOIN QUELLO_PRODUCT_FOLDERS "|" folders)
  _quello_unity_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(srcdir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${srcdir})
    get_target_property(type ${target} TYPE)
    get_target_property(pch ${target} PRECOMPILE_HEADERS)
    get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT folder MATCHES "^(${folders})(/|$)" OR pch OR reuse
       OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
      set(options)
    endif()
    string(MD5 key "${options}")
    if(NOT key IN_LIST groups)
      list(APPEND groups ${key})
      set(options_${key} "${options}")
    endif()
    list(APPEND users_${key} ${target})
  endforeach()
  set(index 0)
  foreach(key IN LISTS groups)
    set(pch_target quello_product_pch_${index})
    math(EXPR index "${index} + 1")
    add_library(${pch_target} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    set_property(TARGET ${pch_target} PROPERTY COMPILE_OPTIONS "${options_${key}}")
    # Qt's folders without its modules' QT_*_LIB definitions: a header precompiled
    # with one of them is refused by every library that does not link that module,
    # and no header listed here reads them.
    foreach(module Core Gui Widgets)
      target_include_directories(${pch_target} SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt5::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_precompile_headers(${pch_target} PRIVATE
      <QApplication> <QByteArray> <QColor> <QCoreApplication> <QDir> <QFile> <QFileInfo>
      <QGuiApplication> <QImage> <QKeyEvent> <QLabel> <QLocale> <QMouseEvent> <QPainter>
      <QPixmap> <QPointer> <QPushButton> <QRect> <QRegularExpression> <QScreen> <QString>
      <QStringList> <QThread> <QVariant> <QVector> <QWidget>
      <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <cstdint> <cstdio> <cstdlib>
      <cstring> <functional> <limits> <map> <memory> <mutex> <optional> <set> <stdexcept>
      <string> <string_view> <utility> <vector>)
    foreach(target IN LISTS users_${key})
      target_precompile_headers(${target} REUSE_FROM ${pch_target})
    endforeach()
  endforeach()
endfunction()

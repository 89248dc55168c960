# The sealing library's dynamic symbols are its interface and nothing more:
#   cmake -DLIBRARY=<libsealcask.so.1> -DNM=<nm> -DREADELF=<readelf>
#         -DTEST_HOOKS=ON|OFF -P exports_check.cmake
# Fails, naming each, on a symbol outside the public header (internals, the
# shared ground compiled in, the standard library's templates), on a public
# name missing, on a symbol without the library's version and on a soname
# other than libsealcask.so.1. The test seams count as public only in a build
# with TEST_HOOKS. The type information of the error kinds the library throws
# (common/errors.h) is exported too, the two the header names among it.
cmake_minimum_required(VERSION 3.25)
foreach(var LIBRARY NM READELF)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(public
  HAS_ARGON2 encrypt_vault_dict vault_document_text encrypt_vault_text decrypt_vault_bytes
  decrypt_owned_vault_bytes decrypt_vault_reading derive_key_v14 derive_key_argon2id
  prepare_derivation_memory release_derivation_memory detect_kdf_algo _b64e _b64d
  set_logger_provider "operator<<" VaultKDFInfo::repr VaultCipherInfo::repr)
set(hooks testing::simulate_argon2_absent testing::rerun_argon2_probe testing::reset_logger
  testing::derivation_memory_ready)
if(TEST_HOOKS)
  list(APPEND public ${hooks})
endif()
set(thrown_kinds InvalidTag LegacyVaultFormat)

execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")

set(faults "")
set(seen "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
    continue()
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  if(symbol STREQUAL "SEALCASK_1")
    continue()
  endif()
  if(NOT symbol MATCHES "^(.+)@@SEALCASK_1$")
    list(APPEND faults "without the library's version: ${symbol}")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name MATCHES "^__odr_asan\\.")
    continue()
  endif()
  if(name MATCHES "^typeinfo (name )?for qf::([A-Za-z0-9]+)$")
    list(APPEND seen "typeinfo ${CMAKE_MATCH_1}for qf::${CMAKE_MATCH_2}")
    continue()
  endif()
  set(known FALSE)
  foreach(p IN LISTS public)
    # The name, then its arguments, its ABI tag or nothing (data).
    string(FIND "${name}" "sealcask::${p}" at)
    set(after "")
    if(at EQUAL 0 AND NOT name STREQUAL "sealcask::${p}")
      string(LENGTH "sealcask::${p}" n)
      string(SUBSTRING "${name}" ${n} 1 after)
    endif()
    if(at EQUAL 0 AND (after STREQUAL "(" OR after STREQUAL "[" OR name STREQUAL "sealcask::${p}"))
      set(known TRUE)
      list(APPEND seen "${p}")
    endif()
  endforeach()
  if(NOT known)
    list(APPEND faults "not in the public header: ${name}")
  endif()
endforeach()
foreach(p IN LISTS public)
  if(NOT p IN_LIST seen)
    list(APPEND faults "public but not exported: sealcask::${p}")
  endif()
endforeach()
foreach(k IN LISTS thrown_kinds)
  foreach(t "typeinfo for" "typeinfo name for")
    if(NOT "${t} qf::${k}" IN_LIST seen)
      list(APPEND faults "thrown but its type not exported: ${t} qf::${k}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libsealcask\\.so\\.1\\]")
  list(APPEND faults "soname is not libsealcask.so.1")
endif()

list(LENGTH faults n)
if(n GREATER 0)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${n} fault(s) in the exports of ${LIBRARY} (${count} dynamic symbols):\n  ${text}")
endif()
message(STATUS "${LIBRARY}: ${count} dynamic symbols, all public")

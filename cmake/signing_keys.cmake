# The keys a manifest's signature is checked with (deployment settings).
#
#   KIVELO_SIGNING_PUBLIC_KEYS  the publisher's minisign public keys (their base64 lines,
#                               separated by ';'): several, so that a key can be rotated
#   KIVELO_DEV_SIGNING_KEY      a folder holding a development key pair (kivelo-dev.pub,
#                               kivelo-dev.key), made here with `minisign -G -W` when missing and
#                               built in beside the publisher's keys: the repository builder signs
#                               the demo's and the tests' repositories with it. Empty for a
#                               release; by default out/dev-signing-key of the source tree (never
#                               committed), shared by every build folder of the tree, the Windows
#                               ones included
#   KIVELO_REQUIRE_SIGNATURE    refuse a manifest without a valid signature by a built-in key
#
# Sets KIVELO_SIGNING_KEYS_TEXT (every key, ';'-separated) for deployment.h and
# KIVELO_DEV_SECRET_KEY (the development secret key's path, or empty).
set(KIVELO_SIGNING_PUBLIC_KEYS "" CACHE STRING
    "Publisher's minisign public keys (base64 lines, ';'-separated) a manifest may be signed with")
option(KIVELO_REQUIRE_SIGNATURE "Refuse a manifest without a valid signature by a built-in key" ON)
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(kivelo_dev_key_default "")
else()
  set(kivelo_dev_key_default "${PROJECT_SOURCE_DIR}/out/dev-signing-key")
endif()
set(KIVELO_DEV_SIGNING_KEY "${kivelo_dev_key_default}" CACHE PATH
    "Folder of a development signing key pair, made when missing and trusted too (empty: none)")

set(KIVELO_SIGNING_KEYS_TEXT "")
foreach(key ${KIVELO_SIGNING_PUBLIC_KEYS})
  if(NOT key MATCHES "^RW[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "KIVELO_SIGNING_PUBLIC_KEYS: \"${key}\" is not a minisign public key line")
  endif()
  list(APPEND KIVELO_SIGNING_KEYS_TEXT "${key}")
endforeach()

set(KIVELO_DEV_SECRET_KEY "")
if(KIVELO_DEV_SIGNING_KEY)
  set(pub "${KIVELO_DEV_SIGNING_KEY}/kivelo-dev.pub")
  set(sec "${KIVELO_DEV_SIGNING_KEY}/kivelo-dev.key")
  if(NOT EXISTS "${pub}" OR NOT EXISTS "${sec}")
    find_program(KIVELO_MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY "${KIVELO_DEV_SIGNING_KEY}")
    # Made under names of this configure run and renamed: the public key's presence means the
    # pair is whole, and two build folders configured at once never mix halves.
    string(RANDOM LENGTH 12 tag)
    execute_process(
      COMMAND "${KIVELO_MINISIGN}" -G -W -p "${pub}.${tag}" -s "${sec}.${tag}"
      RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE why)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "minisign could not make the development signing key: ${why}")
    endif()
    file(CHMOD "${sec}.${tag}" PERMISSIONS OWNER_READ OWNER_WRITE)
    file(RENAME "${sec}.${tag}" "${sec}")
    file(RENAME "${pub}.${tag}" "${pub}")
    message(STATUS "Made the development signing key in ${KIVELO_DEV_SIGNING_KEY}")
  endif()
  file(STRINGS "${pub}" dev_key REGEX "^RW")
  list(APPEND KIVELO_SIGNING_KEYS_TEXT "${dev_key}")
  set(KIVELO_DEV_SECRET_KEY "${sec}")
endif()

if(KIVELO_REQUIRE_SIGNATURE AND NOT KIVELO_SIGNING_KEYS_TEXT)
  message(FATAL_ERROR "KIVELO_REQUIRE_SIGNATURE is on but no key is built in: give the "
                      "publisher's KIVELO_SIGNING_PUBLIC_KEYS (or a KIVELO_DEV_SIGNING_KEY folder)")
endif()
if(KIVELO_REQUIRE_SIGNATURE)
  set(KIVELO_REQUIRE_SIGNATURE_VALUE true)
else()
  set(KIVELO_REQUIRE_SIGNATURE_VALUE false)
endif()

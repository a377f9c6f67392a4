# The update manifest names the setup program that the desktop program starts, so the build takes
# only an https address of the service's "/version.json": only an authenticated service may name it.
function(tarvex_check_update_manifest_url url)
  if(NOT url MATCHES "^https://[^/]+/version\\.json$")
    message(FATAL_ERROR "TARVEX_UPDATE_MANIFEST_URL must be an https address ending in /version.json, "
      "not \"${url}\"")
  endif()
endfunction()

# As a script, for the build's own test: cmake -DURL=ADDRESS -P update_manifest_url.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tarvex_check_update_manifest_url("${URL}")
endif()

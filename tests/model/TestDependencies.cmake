# The model's tests make and open vaults with the helpers of the database tests (template
# vault, master password, prompts, test language, the Firebird tools and server). The shared
# helpers of this folder go into every test program, so these do too.
target_sources(${exe} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/foundation/db/VaultTestSupport.cpp
  ${CMAKE_SOURCE_DIR}/tests/foundation/db/FirebirdTools.cpp
  ${CMAKE_SOURCE_DIR}/tests/foundation/db/FirebirdServer.cpp)
target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests/foundation/db ${CMAKE_CURRENT_SOURCE_DIR}/model)

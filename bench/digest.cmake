find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(bench_digest PRIVATE OpenSSL::Crypto ZLIB::ZLIB)

/* A small plug-in library for the loader's tests. */
#include <stdint.h>

int32_t zv_test_twice(int32_t x) { return 2 * x; }

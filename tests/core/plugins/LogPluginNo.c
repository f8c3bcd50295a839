/* A log plug-in for the tests that declines at the handshake. */
#include <stdint.h>

int32_t zvLog_Write(void* m) { return m ? 1 : 0; }

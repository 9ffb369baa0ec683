// Result codes shared by every service of the OS-abstraction layer. Functions return
// OXEL_OSAL_SUCCESS (0) unless their header says otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define OXEL_OSAL_SUCCESS 0u
#define OXEL_OSAL_ERROR_FAILURE 0x9201u        /* the system call failed; errno tells why */
#define OXEL_OSAL_SOCKET_ACCEPT_FAILED 0x9202u /* oxel_osal_socket_accept's failure value */
#define OXEL_OSAL_ERROR_BAD_ARGUMENT 0x9203u
#define OXEL_OSAL_ERROR_NO_MEMORY 0x9204u
#define OXEL_OSAL_ERROR_TIMEOUT 0x9205u   /* a wait ended at its time limit */
#define OXEL_OSAL_ERROR_CANCELLED 0x9206u /* the calling thread was cancelled while it waited */
#define OXEL_OSAL_ERROR_NO_ANSWER 0x9207u /* HTTP: no answer came (connect, time-out, cap) */

/* The time limit of a wait that has none. */
#define OXEL_OSAL_WAIT_FOREVER (-1)

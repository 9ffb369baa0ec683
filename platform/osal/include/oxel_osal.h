// The OS-abstraction services of the MirrorLink libraries, all in one include.
#pragma once

#include "oxel_osal_crypto.h"
#include "oxel_osal_event.h"
#include "oxel_osal_file.h"
#include "oxel_osal_http.h"
#include "oxel_osal_log.h"
#include "oxel_osal_mem.h"
#include "oxel_osal_mutex.h"
#include "oxel_osal_socket.h"
#include "oxel_osal_string.h"
#include "oxel_osal_thread.h"
#include "oxel_osal_time.h"
#include "oxel_osal_timer.h"
#include "oxel_osal_types.h"

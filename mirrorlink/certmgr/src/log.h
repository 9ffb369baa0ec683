// Logging of the certificate manager: one tag per concern, every line through the
// OS-abstraction log.
#pragma once

#include "oxel_osal_log.h"

// Each tag names one concern, and every line is logged under the tag of the concern that wrote it.
#define CERT_MGR_TAG "CERT_MGR"
#define CERT_UTILS_TAG "CERT_UTILS"
#define CERT_PARSING_TAG "CERT_PARSING_UTILS"
#define OXEL_OSAL_TAG "OXEL_OSAL"

// Every macro hands the OS-layer log its level, the calling line through __LINE__, the tag, and
// the printf-style format with its arguments; the STORE macros have no info level.
#define MLCERT_LOG(level, tag, ...) oxel_print_log(level, nullptr, __LINE__, tag, __VA_ARGS__)
#define MGR_LOGE(...) MLCERT_LOG(OXEL_LOG_ERROR, CERT_MGR_TAG, __VA_ARGS__)
#define MGR_LOGI(...) MLCERT_LOG(OXEL_LOG_INFO, CERT_MGR_TAG, __VA_ARGS__)
#define MGR_LOGD(...) MLCERT_LOG(OXEL_LOG_DETAIL, CERT_MGR_TAG, __VA_ARGS__)
#define UTILS_LOGE(...) MLCERT_LOG(OXEL_LOG_ERROR, CERT_UTILS_TAG, __VA_ARGS__)
#define UTILS_LOGI(...) MLCERT_LOG(OXEL_LOG_INFO, CERT_UTILS_TAG, __VA_ARGS__)
#define UTILS_LOGD(...) MLCERT_LOG(OXEL_LOG_DETAIL, CERT_UTILS_TAG, __VA_ARGS__)
#define STORE_LOGE(...) MLCERT_LOG(OXEL_LOG_ERROR, CERT_PARSING_TAG, __VA_ARGS__)
#define STORE_LOGD(...) MLCERT_LOG(OXEL_LOG_DETAIL, CERT_PARSING_TAG, __VA_ARGS__)

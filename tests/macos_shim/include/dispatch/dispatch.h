/* Declarations of the dispatch interfaces the macOS backend uses, written from Apple's
 * documentation for a syntax-only compile. On macOS the main queue is reached through a macro;
 * the call looks the same. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ShimDispatchQueue* dispatch_queue_t;
typedef void (*dispatch_function_t)(void* context);

dispatch_queue_t dispatch_get_main_queue(void);
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
void dispatch_sync_f(dispatch_queue_t queue, void* context, dispatch_function_t work);

#ifdef __cplusplus
}
#endif

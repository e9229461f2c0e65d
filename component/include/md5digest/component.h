/* md5digest component: the MD5 object behind a C ABI, for any host that can load a shared
 * library and call C functions (C, C++, Python ctypes or cffi, ...).
 *
 * Every int32_t status is one of
 *    0  success;
 *    5  invalid argument, 6 overflow, 9 index out of range: the digest's own errors, raised at
 *       the same points and leaving the object in the same state as the C++ class
 *       md5digest::MD5;
 *    7  out of memory;
 *   51  unexpected exception (an internal error);
 *   -N  a file error, N the platform's error number (-ENOENT for a missing file).
 * md5digest_error_message gives a text for any status.
 *
 * Objects are reference-counted and independent of each other. An object serves one caller
 * at a time: calls on one object from several threads at once need the host's own lock
 * (objects used by one thread each need none). Text comes out NUL-terminated. A NULL object or
 * output pointer gives status 5. */
#ifndef MD5DIGEST_COMPONENT_H
#define MD5DIGEST_COMPONENT_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(MD5DIGEST_COMPONENT_BUILD)
#define MD5DIGEST_API __declspec(dllexport)
#else
#define MD5DIGEST_API __declspec(dllimport)
#endif
#else
#define MD5DIGEST_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct md5digest_object md5digest_object;

/* A new object with a reference count of 1 and every field zero. */
MD5DIGEST_API int32_t md5digest_create(md5digest_object** out);
/* Return the new reference count. Release frees the object at 0; NULL is a no-op (0). */
MD5DIGEST_API uint32_t md5digest_add_ref(md5digest_object* obj);
MD5DIGEST_API uint32_t md5digest_release(md5digest_object* obj);
/* 1 when no object is alive, so the library may be unloaded; 0 otherwise. */
MD5DIGEST_API int32_t md5digest_can_unload_now(void);

/* Register A, B, C or D (which = 0 to 3) as signed decimal text, at most 11 characters. */
MD5DIGEST_API int32_t md5digest_register(const md5digest_object* obj, int32_t which, char out[12]);
/* The digest of a file's bytes (file_name in UTF-8) as 32 upper-case hexadecimal digits. */
MD5DIGEST_API int32_t md5digest_digest_file(md5digest_object* obj, const char* file_name_utf8,
                                            char out[33]);
/* The digest of `length` UTF-16 code units, each mapped to its Windows-1252 byte; a length
 * past 32,767 gives status 6 without reading source. */
MD5DIGEST_API int32_t md5digest_digest_str(md5digest_object* obj, const uint16_t* source,
                                           int32_t length, char out[33]);
/* The four registers as 32 hexadecimal digits; after md5digest_final, the digest. */
MD5DIGEST_API int32_t md5digest_get_values(const md5digest_object* obj, char out[33]);
MD5DIGEST_API int32_t md5digest_init(md5digest_object* obj);
MD5DIGEST_API int32_t md5digest_final(md5digest_object* obj);
/* Absorbs the first input_len bytes of input, an array of input_size bytes. */
MD5DIGEST_API int32_t md5digest_update(md5digest_object* obj, int32_t input_len,
                                       const uint8_t* input, int32_t input_size);
/* Compresses buffer[0..63], an array of buffer_size bytes, into the registers. */
MD5DIGEST_API int32_t md5digest_transform(md5digest_object* obj, const uint8_t* buffer,
                                          int32_t buffer_size);
/* value rotated left by bits modulo 32; a negative remainder leaves value unchanged. */
MD5DIGEST_API int32_t md5digest_long_left_rotate(int32_t value, int32_t bits);
/* A static text for any status; never NULL. */
MD5DIGEST_API const char* md5digest_error_message(int32_t status);

#ifdef __cplusplus
}
#endif

#endif /* MD5DIGEST_COMPONENT_H */

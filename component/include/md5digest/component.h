/* md5digest component: the MD5 object and the hasher behind a C ABI, for any host that can
 * load a shared library and call C functions (C, C++, Python ctypes or cffi, VBA's Declare,
 * ...).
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
 * Objects are independent of each other. An object (an MD5 object or a hasher) serves one
 * caller at a time: calls on one object from several threads at once need the host's own lock
 * (objects used by one thread each need none). Text comes out NUL-terminated. A NULL object or
 * output pointer gives status 5. An object's pointer is gone once it is freed (an MD5 object at
 * its last md5digest_release, a hasher at md5digest_hasher_release): using it or releasing it
 * again is undefined, as free() twice is, and nothing can detect it.
 *
 * On 32-bit Windows every function is __stdcall (MD5DIGEST_CALL), as VBA's and VB's Declare
 * statements require, and exported by its plain name (md5digest_create, not
 * _md5digest_create@4); 64-bit Windows and other systems have one calling convention. */
#ifndef MD5DIGEST_COMPONENT_H
#define MD5DIGEST_COMPONENT_H

#include <stddef.h>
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

#if defined(_WIN32) && !defined(_WIN64)
#define MD5DIGEST_CALL __stdcall
#else
#define MD5DIGEST_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct md5digest_object md5digest_object;

/* A new object with a reference count of 1 and every field zero. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_create(md5digest_object** out);
/* Return the new reference count. Release frees the object at 0; NULL is a no-op (0). */
MD5DIGEST_API uint32_t MD5DIGEST_CALL md5digest_add_ref(md5digest_object* obj);
MD5DIGEST_API uint32_t MD5DIGEST_CALL md5digest_release(md5digest_object* obj);
/* 1 when no object is alive, so the library may be unloaded; 0 otherwise. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_can_unload_now(void);

/* Register A, B, C or D (which = 0 to 3) as signed decimal text, at most 11 characters. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_register(const md5digest_object* obj, int32_t which,
                                                        char out[12]);
/* The digest of a file's bytes (file_name in UTF-8) as 32 upper-case hexadecimal digits. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_digest_file(md5digest_object* obj,
                                                           const char* file_name_utf8,
                                                           char out[33]);
/* The digest of `length` UTF-16 code units, each mapped to its Windows-1252 byte. The
 * arguments are checked first: a negative length, or a NULL source with a length above 0,
 * gives status 5. Then a length past 32,767 gives status 6 without reading source. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_digest_str(md5digest_object* obj,
                                                          const uint16_t* source, int32_t length,
                                                          char out[33]);
/* The four registers as 32 hexadecimal digits; after md5digest_final, the digest. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_get_values(const md5digest_object* obj,
                                                          char out[33]);
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_init(md5digest_object* obj);
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_final(md5digest_object* obj);
/* Absorbs the first input_len bytes of input, an array of input_size bytes. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_update(md5digest_object* obj, int32_t input_len,
                                                      const uint8_t* input, int32_t input_size);
/* Compresses buffer[0..63], an array of buffer_size bytes, into the registers. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_transform(md5digest_object* obj,
                                                         const uint8_t* buffer,
                                                         int32_t buffer_size);
/* value rotated left by bits modulo 32; a negative remainder leaves value unchanged. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_long_left_rotate(int32_t value, int32_t bits);
/* A static text for any status; never NULL. */
MD5DIGEST_API const char* MD5DIGEST_CALL md5digest_error_message(int32_t status);

/* The hasher: the digest of any number of bytes given in any number of calls, without the
 * MD5 object's limits. md5digest_hasher_release frees it. */
typedef struct md5digest_hasher md5digest_hasher;

/* A new hasher holding no bytes. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_hasher_create(md5digest_hasher** out);
/* Frees the hasher; NULL is a no-op. Releasing a hasher twice is undefined. */
MD5DIGEST_API void MD5DIGEST_CALL md5digest_hasher_release(md5digest_hasher* hasher);
/* Absorbs size bytes of data (data may be NULL when size is 0). */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_hasher_update(md5digest_hasher* hasher,
                                                             const uint8_t* data, size_t size);
/* Absorbs the bytes of `length` UTF-16 code units in an encoding: "utf-8" (also NULL or ""),
 * "utf-16le" (the units as they are), "windows-1252" in any case, or a Windows code page
 * number in decimal ("65001", "1200" and "1252" are those three; others need Windows). An
 * unknown encoding gives status 5, as does a length above SIZE_MAX / 2 (more code units than
 * memory holds); a character the encoding cannot represent (a lone surrogate in UTF-8; no
 * best-fit substitute is used) gives 6 and absorbs nothing. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_hasher_update_text(md5digest_hasher* hasher,
                                                                  const uint16_t* text,
                                                                  size_t length,
                                                                  const char* encoding);
/* The digest of every byte absorbed so far, as 32 upper-case hexadecimal digits or as its 16
 * bytes; the computation goes on. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_hasher_hex(const md5digest_hasher* hasher,
                                                          char out[33]);
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_hasher_digest(const md5digest_hasher* hasher,
                                                             uint8_t out[16]);
/* The number of bytes absorbed since creation or the last reset. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_hasher_size(const md5digest_hasher* hasher,
                                                           uint64_t* out);
/* Starts a new message. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_hasher_reset(md5digest_hasher* hasher);

/* The digest of a file of any size (path in UTF-8) as 32 upper-case hexadecimal digits. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_digest_file_any(const char* path_utf8,
                                                               char hex_out[33]);
#if defined(_WIN32)
/* The same for a path in UTF-16, as Windows names files. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_digest_file_any_w(const wchar_t* path,
                                                                 char hex_out[33]);
#endif
/* The digest of `length` UTF-16 code units in an encoding, as md5digest_hasher_update_text
 * takes them, as 32 upper-case hexadecimal digits. */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_digest_text(const uint16_t* text, size_t length,
                                                           const char* encoding, char hex_out[33]);

/* The ETag Amazon S3 gives the file (path in UTF-8) uploaded in parts of part_size bytes (0
 * for 8 MiB, the AWS CLI's default), the part size doubled until the file needs at most 10,000
 * parts: 32 upper-case hexadecimal digits (the MD5 of the parts' MD5s), then "-" and the
 * number of parts; at most 38 characters. A file smaller than part_size is uploaded whole:
 * its ETag is its plain MD5, without "-". */
MD5DIGEST_API int32_t MD5DIGEST_CALL md5digest_etag_file(const char* path_utf8, uint64_t part_size,
                                                         char etag_out[40]);

#ifdef __cplusplus
}
#endif

#endif /* MD5DIGEST_COMPONENT_H */

/*
 * Hashes the UTF-16 text abc through the C interface and exits 0 only if the digest matches and
 * the component can unload after the release.
 */
#include <md5digest/component.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  md5digest_object* obj = NULL;
  const uint16_t abc[] = {'a', 'b', 'c'};
  char out[33];
  if (md5digest_create(&obj) != 0) return 1;
  const int32_t status = md5digest_digest_str(obj, abc, 3, out);
  md5digest_release(obj);
  printf("%s\n", out);
  return status == 0 && strcmp(out, "900150983CD24FB0D6963F7D28E17F72") == 0 &&
                 md5digest_can_unload_now() == 1
             ? 0
             : 1;
}

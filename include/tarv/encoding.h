/* Base64 text of bytes (standard alphabet, "=" filler) and its validating decoder. */
#ifndef TARV_ENCODING_H
#define TARV_ENCODING_H

#ifdef __cplusplus
extern "C" {
#endif

/* The alphabet character of the low six bits of value. */
char Base64CharGet(unsigned int value);

/* Encodes into out (cbOut bytes, zeroed first, always NUL-terminated); stops at the end of
 * the input, at a group that would start at a NUL byte (blStopAtNul) or when the next group
 * and the NUL would not fit. 1, or 0 for a NULL in or out. reserved is unused (pass 0). */
int TARVEncodingBase64Encode(const unsigned char *in, int n, char *out, int cbOut, int reserved,
                             int blStopAtNul);
/* The same into one static 3,072-byte buffer, overwritten by the next static call. */
char *TARVEncodingBase64EncodeStatic(const unsigned char *in, int n, int blStopAtNul);
char *TARVEncodingBase64EncodeStr(const char *in, int n);
char *TARVEncodingBase64EncodeBuf(const unsigned char *in, int n);

/* Decodes up to n characters into out (*pcbOut bytes); *pcbOut becomes the number of bytes
 * written. 1 when all n characters were consumed, else 0. */
int TARVEncodingBase64Decode(const char *in, int n, unsigned char *out, int *pcbOut);

#ifdef __cplusplus
}
#endif

#endif

/* The library's byte scrambler (a one-rotor machine keyed through crypt) and its Base64
 * text form. Scrambling and unscrambling are the same operation.
 *
 * Key material: the pass phrase is the setting TARV_SCRAMBLER_PASSPHRASE (environment);
 * unset or empty it is the built-in phrase shared by every appliance, which stored data
 * needs. Every process that reads the same stored data must use the same phrase. */
#ifndef TARV_CRYPT_H
#define TARV_CRYPT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Transforms n bytes of in into out (*pcbOut bytes, zeroed first); *pcbOut becomes n.
 * 0, or -1 for NULL arguments or when *pcbOut is smaller than n. */
int TARVBufCrypt(const unsigned char *in, int n, unsigned char *out, int *pcbOut);
int TARVBufEncrypt(const unsigned char *in, int n, unsigned char *out, int *pcbOut);
int TARVBufDecrypt(const unsigned char *in, int n, unsigned char *out, int *pcbOut);
/* TARVBufCrypt of the string without its NUL; *pcbOut must exceed its length. The output
 * may hold zero bytes: its length is *pcbOut afterwards, never strlen. */
int TARVStrCrypt(const char *str, char *out, int *pcbOut);

/* Text form: Base64 of the scrambled text. encrypted needs ((len + 2) / 3) * 4 + 1 bytes. */
char *TLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted);
/* Its inverse; plain needs ((len + 3) / 4) * 3 + 1 bytes for a text of len characters. */
char *TLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain);

#ifdef __cplusplus
}
#endif

#endif

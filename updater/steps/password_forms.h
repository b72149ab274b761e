// The stored-password forms the configuration upgrade converts between.
#ifndef UPDATER_STEPS_PASSWORD_FORMS_H
#define UPDATER_STEPS_PASSWORD_FORMS_H

#include <string>

namespace updater::steps {

// The old scrambled form (Base64 of the scrambled bytes) to the library's encrypted text
// form, both counted in bytes: a scrambled password may hold zero bytes. The two forms are
// the same cipher, so a value already converted comes back unchanged. False, with the
// failure logged under the step's own messages, when the text is no Base64 or the result
// does not fit cbOut bytes.
bool OldScrambledToEncrypted(const char *text, char *out, int cbOut);

}  // namespace updater::steps

#endif

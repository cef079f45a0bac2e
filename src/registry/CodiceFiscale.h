#pragma once
// The codice fiscale of a natural person as this program computes it: the person dialog
// fills the code with it and the batch check compares every stored code with it.
//
// The computation follows the published rules for letters, date, municipality and check
// character, with these differences that the archive has always carried (stored codes
// were produced or checked this way, so they must not change):
//   - accented letters are dropped, not replaced by their plain letter;
//   - a surname or name of exactly two letters keeps them in written order before the
//     "X" (O, R gives ORX);
//   - fewer than two letters give a part shorter than three characters, without "X";
//   - homocode variants are neither produced nor recognised;
//   - any sex other than exactly "M" gives the day plus 40.
//
// Only 'a'-'z' of surname and name are upper-cased; the sex is compared as given.
//
// The result is empty when the surname or the name has fewer than 2 characters (as typed,
// blanks included), when sex, birth date or municipality code is empty, or when the birth
// date is "00/00/00". Otherwise the code is assembled in a buffer of at most 16
// characters, cut after every step.
//
// Malformed input gives a malformed code, never a crash:
//   - a name part shorter than three characters makes the buffer shorter than 15 before
//     the check character; the check character is still taken over positions 1 to 15,
//     and a missing position is worth 0;
//   - a character that is neither '0'-'9' nor 'A'-'Z' (for instance a lower-case letter
//     in the municipality code) is worth 0 in the check;
//   - a month outside 1-12, or a day that is not a number for a woman, adds nothing;
//   - a birth date text shorter than "dd/mm/yy" contributes only the characters it has.
// Such a code never equals a well-formed 16-character stored code.

#include <QDate>
#include <QString>

namespace registry {

// birthDateText: "dd/mm/yy" (characters 3 and 6 are not read).
// municipalityCode: the cadastral code of the birth municipality, appended as given.
QString ComputeCodiceFiscale(const QString& surname, const QString& name, const QString& sex,
                             const QString& birthDateText, const QString& municipalityCode);

// The same with the birth date as a date: the code of its "dd/MM/yy" text, without
// writing the text. An invalid date gives an empty result, as an empty text does.
QString ComputeCodiceFiscale(const QString& surname, const QString& name, const QString& sex,
                             const QDate& birthDate, const QString& municipalityCode);

}  // namespace registry

#pragma once
// The stored form of passwords in session files and saved logons: single DES (ECB) under a key made
// from the MD5 digest of a pass phrase, written as lower-case hexadecimal. It only keeps passwords
// out of plain sight in files; the files holding it are owner-only as well.
//
// The pass phrase comes from config.ini, section "Security", key "PassPhrase" (TAppSettings);
// without it the built-in default is used, so files written by other installations stay readable.
#include <string>

//! The pass phrase in effect: config.ini "Security"/"PassPhrase", else the built-in default.
std::string PasswordPassPhrase();

//! Encrypts Plain (UTF-8). Characters are kept as their low byte, so a character above U+00FF
//! raises EConvertError instead of being stored changed; a trailing NUL raises
//! "Error: the last char is NULL char.". The empty text gives the empty text.
std::string EncryptPassword(const std::string& Plain, const std::string& PassPhrase);
std::string EncryptPassword(const std::string& Plain);

//! Decrypts Hex (either case); raises "Error: not a Hex String" at a non-hexadecimal character.
//! A last unpaired digit and a remainder shorter than a block are ignored; trailing NULs removed.
std::string DecryptPassword(const std::string& Hex, const std::string& PassPhrase);
std::string DecryptPassword(const std::string& Hex);

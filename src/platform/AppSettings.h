#pragma once
// The global settings of "config.ini" in the per-user application folder "Tavrolin" (the file need
// not exist). Each setting is a process-wide value: its load operation reads it once (only when the
// file exists; a missing or unreadable value keeps the default), the getters load it on first use,
// the setters change the value in memory, and the save operations write the current value at once,
// creating the file. A value that is not a valid integer or boolean reads as the default.
#include <cstddef>
#include <cstdint>
#include <string>

class TAppSettings {
public:
  static constexpr int DEFAULT_READ_BUFFER = 50;
  //! Default of "Security"/"PassPhrase": the pass phrase of the stored password form.
  static constexpr const char* DEFAULT_PASS_PHRASE = "58213";

  //! Largest "config.ini" read: a few settings, so a much larger file (or one that never ends) is
  //! refused rather than read.
  static constexpr size_t MAX_CONFIG_FILE_BYTES = 1024 * 1024;
  //! AppFolder("Tavrolin") + "config.ini".
  static std::string ConfigFileName();

  //! "DBImport"/"DefaultFieldType": the column type for text columns of new tables; default empty.
  static std::string DefaultFieldType();
  static void SetDefaultFieldType(const std::string& Value);
  static void LoadDefaultFieldType();
  static void SaveDefaultFieldType();

  //! "DBRead"/"ReadBuffer", default 50; a value of 50 there defers to "Unload"/"ReadBuffer" (default 50).
  static int ReadBuffer();
  static void SetReadBuffer(int Value);
  static void LoadReadBuffer();
  static void SaveReadBuffer();

  //! "DBExport"/"NotCreateEmptyExportFile" ("1"/"0"), default false.
  static bool NotCreateEmptyExportFile();
  static void SetNotCreateEmptyExportFile(bool Value);
  static void LoadNotCreateEmptyExportFile();
  static void SaveNotCreateEmptyExportFile();

  //! "Oracle"/"NLS_DATE_LANGUAGE", default empty; when empty, the same key of section "Load".
  static std::string NlsDateLanguage();
  static void SetNlsDateLanguage(const std::string& Value);
  static void LoadNlsDateLanguage();
  static void SaveNlsDateLanguage();

  //! "Security"/"PassPhrase", default DEFAULT_PASS_PHRASE; an empty value gives the default.
  static std::string PassPhrase();
  static void SetPassPhrase(const std::string& Value);
  static void LoadPassPhrase();
  static void SavePassPhrase();

  //! Loads every setting above (called once at start-up).
  static void LoadAll();
  //! Forgets every loaded value so that the next getter reads the file again (tests, options dialog).
  static void Reset();

  //! Direct reads and writes of any key of "config.ini" (no caching).
  static std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default);
  static int64_t ReadInteger(const std::string& Section, const std::string& Key, int64_t Default);
  static bool ReadBool(const std::string& Section, const std::string& Key, bool Default);
  //! Raises EInOutError with the system's reason when the file cannot be written.
  static void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
};

#pragma once
// A database connection: provider, server, credentials, provider options, transactions.
// The provider ("Oracle", ...) is chosen by name when the connection opens; the Oracle provider
// reaches either the Oracle client library or, when TAVROLIN_ORACLE_TRANSPORT=standin, the
// PostgreSQL stand-in server used by tests and the demo.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/Backend.h"
#include "text/Object.h"
#include "text/StringList.h"

class TQuery;

class TConnection : public TObject {
public:
  TConnection();
  ~TConnection() override;
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;
  std::string ClassName() const override { return "TConnection"; }

  const std::string& ProviderName() const { return FProviderName; }
  void SetProviderName(std::string Name);
  //! Server text; for Oracle a TNS alias, or "host:port:SID" for a direct TCP/IP connection.
  const std::string& Server() const { return FServer; }
  void SetServer(std::string Server) { FServer = std::move(Server); }
  //! Port; when greater than 0 it overrides the port of the server text (SSH tunnel).
  int Port() const { return FPort; }
  void SetPort(int Port) { FPort = Port; }
  const std::string& Username() const { return FUsername; }
  void SetUsername(std::string Name) { FUsername = std::move(Name); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string Password) { FPassword = std::move(Password); }
  //! Database name; for Oracle the SID or service when the server text carries none.
  const std::string& Database() const { return FDatabase; }
  void SetDatabase(std::string Database) { FDatabase = std::move(Database); }
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }
  //! Provider options as name=value: "Direct", "UseUnicode", "CharLength", "ConnectMode".
  TStringList& SpecificOptions() { return FSpecificOptions; }
  const TStringList& SpecificOptions() const { return FSpecificOptions; }

  //! Opens the session; raises EDatabaseError with the server's message on failure.
  void Open();
  //! Closes the session; open queries of this connection are closed and unprepared first.
  void Close();
  bool Connected() const;
  void SetConnected(bool Value) { Value ? Open() : Close(); }

  //! The server's version text, e.g. for the database information dialog.
  std::string ServerVersion();
  std::string ServerVersionFull();
  //! The backend's note on the last Open (see TDBConnectionBackend::OpenNote); empty when closed.
  std::string OpenNote() const;
  //! Copies Other's settings (provider, server, port, credentials, database, provider options) and
  //! makes the provider's session object, so that Break reaches an Open then running on another
  //! thread; an open session is not touched.
  void AssignSettings(const TConnection& Other);
  //! Takes over Other's open session and settings (Other was opened on another thread, e.g. by a
  //! logon that could be given up); this connection's own session closes first, Other ends closed.
  void TakeSession(TConnection& Other);
  //! Stops the call running on this connection from another thread (see TDBConnectionBackend::Break);
  //! before the session is open it makes an Open in progress give up where the provider can (the
  //! stand-in; the client library's connect runs to its end). Only this may be called while a call
  //! runs. Only and the answer: see TDBConnectionBackend::Break.
  uint64_t Break(uint64_t Only = 0);

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  //! 1 while a transaction is open, else 0.
  int TransactionCount() const { return InTransaction() ? 1 : 0; }

  //! Runs one statement without parameters; returns the rows affected.
  int64_t ExecSQL(const std::string& Sql);

  //! The provider session; raises EDatabaseError "Connection is not open" when closed.
  TDBConnectionBackend& Backend();

private:
  friend class TQuery;
  void AttachQuery(TQuery* Query);
  void DetachQuery(TQuery* Query);

  std::string FProviderName;
  std::string FServer;
  int FPort = 0;
  std::string FUsername;
  std::string FPassword;
  std::string FDatabase;
  bool FLoginPrompt = false;
  TStringList FSpecificOptions;
  std::unique_ptr<TDBConnectionBackend> FBackend;
  std::vector<TQuery*> FQueries;  // not owned; closed before the session closes
};

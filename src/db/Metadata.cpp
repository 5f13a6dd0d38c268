/*
 * Opens catalog rows of the set kind through the connection's backend.
 */
#include "db/Metadata.h"

#include "db/Connection.h"
#include "db/DBError.h"

void TMetadata::Open() {
  Close();
  if (!FConnection) throw EDatabaseError("Metadata has no connection");
  Attach(FConnection->Backend().OpenMetadata(FKind, FRestrictions));
}

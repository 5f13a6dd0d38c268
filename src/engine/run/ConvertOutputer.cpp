/*
 * Binds the status's five events to this outputer's virtual handlers, so the status's calls reach
 * the subclass's overrides.
 */
#include "engine/run/ConvertOutputer.h"

void TConvertOutputer::Attach(TConvertStatus& Status) {
  FStatus = &Status;
  // The lambdas capture this, so the outputer must outlive the status's use of these events.
  Status.OnError = [this](TConvertStatus& S) { OnError(S); };
  Status.OnStop = [this](TConvertStatus& S) { OnStop(S); };
  Status.OnStart = [this](TConvertStatus& S) { OnStart(S); };
  Status.OnEnd = [this](TConvertStatus& S) { OnEnd(S); };
  Status.OnProgress = [this](TConvertStatus& S) { OnProgress(S); };
}

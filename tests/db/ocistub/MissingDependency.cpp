// A client library whose own dependency cannot be found, as an unzipped Instant Client whose folder
// is not on the loader's path (its libclntsh.so needs libnnz from the same folder). Built twice: as
// the dependency (TAV_DEPENDENCY defined) and as the libclntsh.so that needs it.
#ifdef TAV_DEPENDENCY
extern "C" __attribute__((visibility("default"))) int TavClientDependency() { return -1; }
#else
extern "C" int TavClientDependency();
extern "C" __attribute__((visibility("default"))) int OCIEnvNlsCreate(void**, unsigned, void*, void*, void*, void*,
                                                                      unsigned long, void**, unsigned short,
                                                                      unsigned short) {
  return TavClientDependency();
}
#endif

// A client library that lacks most of the interface (an old or broken installation): it exports
// only the environment's creation, so loading it must name the first function it lacks.
extern "C" __attribute__((visibility("default"))) int OCIEnvNlsCreate(void**, unsigned, void*, void*, void*, void*,
                                                                      unsigned long, void**, unsigned short,
                                                                      unsigned short) {
  return -1;
}

// Embree builds its scenes on TBB threads. Neither library is built with the thread
// sanitizer, so their own synchronisation is invisible to it and the races it
// reports inside them are false.
extern "C" const char* __tsan_default_suppressions() { return "race:libtbb.so\nrace:libembree3.so\n"; }

// Which sanitizer instruments this build, under both compilers of the
// project: g++ defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang
// answers __has_feature. Code and tests that must act otherwise under a
// sanitizer (a shorter stream, an allocation the sanitizer reports rather
// than fails) test VANTREL_ADDRESS_SANITIZER or VANTREL_THREAD_SANITIZER.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VANTREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTREL_THREAD_SANITIZER 1
#endif
#endif

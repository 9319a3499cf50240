/* The compile gate's availability annotations, included before the stand-in prelude.

   WebKit's headers as they are in its source tree leave WK_API_AVAILABLE empty (Apple's
   build fills it in), and the stand-in prelude leaves Apple's API_AVAILABLE empty too, so
   the gate would accept a call to an API newer than the bundle's minimum macOS. Here both
   become clang's availability attribute for macOS, as in Apple's SDK; the gate compiles for
   arm64-apple-macos<minimum> with -Werror=unguarded-availability-new, so such a call fails
   unless it sits inside an @available check. Versions still unreleased in the header
   (WK_MAC_TBA) count as newer than any minimum. Other platforms' versions are dropped. */
#ifndef QUORVEL_GATE_SDK_AVAILABILITY_H
#define QUORVEL_GATE_SDK_AVAILABILITY_H

#define WK_FRAMEWORK_HEADER_POSTPROCESSING_ENABLED 1
#define WK_MAC_TBA 11.0
#define WK_IOS_TBA 100000
#define WK_XROS_TBA 100000

#define QV_PLATFORM_macos(version) __attribute__((availability(macos, introduced = version)))
#define QV_PLATFORM_macosx(version) QV_PLATFORM_macos(version)
#define QV_PLATFORM_ios(...)
#define QV_PLATFORM_maccatalyst(...)
#define QV_PLATFORM_tvos(...)
#define QV_PLATFORM_watchos(...)
#define QV_PLATFORM_visionos(...)
#define QV_PLATFORM_driverkit(...)

#define QV_AVAILABLE_1(a) QV_PLATFORM_##a
#define QV_AVAILABLE_2(a, b) QV_PLATFORM_##a QV_PLATFORM_##b
#define QV_AVAILABLE_3(a, b, c) QV_PLATFORM_##a QV_PLATFORM_##b QV_PLATFORM_##c
#define QV_AVAILABLE_4(a, b, c, d) QV_PLATFORM_##a QV_PLATFORM_##b QV_PLATFORM_##c QV_PLATFORM_##d
#define QV_AVAILABLE_5(a, b, c, d, e) \
  QV_PLATFORM_##a QV_PLATFORM_##b QV_PLATFORM_##c QV_PLATFORM_##d QV_PLATFORM_##e
#define QV_AVAILABLE_PICK(_1, _2, _3, _4, _5, name, ...) name
#define QV_AVAILABLE(...)                                                                        \
  QV_AVAILABLE_PICK(__VA_ARGS__, QV_AVAILABLE_5, QV_AVAILABLE_4, QV_AVAILABLE_3, QV_AVAILABLE_2, \
                    QV_AVAILABLE_1)                                                              \
  (__VA_ARGS__)

/* <WebKit/WKFoundation.h> after Apple's header processing. */
#define WK_API_AVAILABLE(...) QV_AVAILABLE(__VA_ARGS__)
#define WK_API_UNAVAILABLE(...)
#define WK_CLASS_AVAILABLE(...) __attribute__((visibility("default"))) QV_AVAILABLE(__VA_ARGS__)
#define WK_API_DEPRECATED(_message, ...) __attribute__((deprecated(_message)))
#define WK_API_DEPRECATED_WITH_REPLACEMENT(_replacement, ...) \
  __attribute__((deprecated("use " #_replacement)))
#define WK_CLASS_DEPRECATED_WITH_REPLACEMENT(_replacement, ...) \
  __attribute__((visibility("default"))) __attribute__((deprecated("use " #_replacement)))

/* <os/availability.h> */
#define API_AVAILABLE(...) QV_AVAILABLE(__VA_ARGS__)

#endif

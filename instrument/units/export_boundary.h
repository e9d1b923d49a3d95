#pragma once

// The catch at the C interface that every device library's exports share:
// no exception crosses it. Header-only and free of any other piece, so that
// a library which compiles in nothing else of instrument/ (jd) frames its
// exports with it too.

namespace instrument::exportcheck {

// Runs body() and returns its result; whatever it throws becomes `kFailure`,
// the status (or value) by which the export says it could not do its work.
template <auto kFailure, typename Body>
decltype(kFailure) CatchAtBoundary(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return kFailure;
  }
}

}  // namespace instrument::exportcheck

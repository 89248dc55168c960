# Sourced by run.sh and test.sh (from the repository's top folder): the
# program's release build, the configuration every user runs (optimised,
# linked with jemalloc), and its install into a program folder of its own.
# Both commands configure it alike, so each reuses what the other built.

QF_RELEASE_DIR="${QF_RELEASE_BUILD_DIR:-build/release}"

# Configures the release build and builds the given targets only.
qf_release_build() {
  cmake -S . -B "$QF_RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQF_BUILD_TESTS=OFF -DQF_BUILD_BENCH=OFF -DQF_BUILD_SMOKE=ON >/dev/null
  cmake --build "$QF_RELEASE_DIR" --target "$@"
}

# Installs the program into the folder $1 (created when missing): the
# program, its sealing library, the translation tables and the logo. Nothing
# else in that folder is touched.
qf_install_program() {
  cmake --install "$QF_RELEASE_DIR" --prefix "$1" >/dev/null
}

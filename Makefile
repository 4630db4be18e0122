# The two set-up commands of the README.
#   make run   install what is missing, build (Release), install the desktop
#              entry for the user (it opens "corvinta2:" links), start the application
#   make test  install what is missing, build with sanitizers, run every test

JOBS ?= $(shell nproc)
RUN_DIR := build/release
TEST_DIR := build/test

.PHONY: run test deps polkit-policy

deps:
	bash scripts/install-deps.sh

run: deps polkit-policy
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVINTA_BENCH=OFF
	cmake --build $(RUN_DIR) --target corvinta2 -j $(JOBS)
	sh resources/desktop/install-for-user.sh $(RUN_DIR)/src/app/corvinta2
	$(RUN_DIR)/src/app/corvinta2

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVINTA_SANITIZE=ON -DCORVINTA_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 300

# The owner authentication's polkit action (see resources/polkit).
polkit-policy:
	bash scripts/install-polkit-policy.sh

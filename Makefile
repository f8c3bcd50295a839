# The README's commands: make test, make demo; also make bench and make fuzz.
JOBS ?= $(shell nproc)
BUILD_TEST  ?= build/test
BUILD_DEMO  ?= build/demo
BUILD_BENCH ?= build/bench
BUILD_FUZZ  ?= build/fuzz
FUZZ_SECONDS ?= 60
# ccache, where the machine has it, keeps rebuilds of unchanged units short.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: test demo bench fuzz deps clean

test:
	scripts/deps.sh test
	cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_WERROR=ON $(LAUNCHER)
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

demo:
	scripts/deps.sh
	cmake -S . -B $(BUILD_DEMO) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=OFF $(LAUNCHER)
	cmake --build $(BUILD_DEMO) -j $(JOBS) --target zv_demo
	$(BUILD_DEMO)/examples/zv_demo

bench:
	scripts/deps.sh test bench
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_BENCH=ON $(LAUNCHER)
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	@rm -f $(BUILD_BENCH)/*.json
	@for b in $(BUILD_BENCH)/bench/bench_*; do \
	  echo "== $$b"; \
	  $$b --benchmark_out=$(BUILD_BENCH)/$$(basename $$b).json --benchmark_out_format=json || exit 1; \
	done
	@echo "== ratios (peer time / our time; above 1 means ours is faster)"
	@python3 bench/ratios.py $(BUILD_BENCH)/*.json
	@# The Free Pascal buffered dataset peer of bench_relorder at 1e5 records (its appends are
	@# quadratic), beside bench_relorder run again at the same count.
	@mkdir -p $(BUILD_BENCH)/peers
	fpc -O2 -FU$(BUILD_BENCH)/peers -o$(BUILD_BENCH)/peers/bufpeer bench/peers/bufpeer.pas >/dev/null
	$(BUILD_BENCH)/peers/bufpeer 100000 | tee $(BUILD_BENCH)/peers/bufpeer.txt
	ZV_BENCH_RECORDS=100000 $(BUILD_BENCH)/bench/bench_relorder --benchmark_filter='/zv$$' \
	  --benchmark_out=$(BUILD_BENCH)/peers/relorder_1e5.json --benchmark_out_format=json >/dev/null
	@python3 bench/fpcratios.py $(BUILD_BENCH)/peers/bufpeer.txt $(BUILD_BENCH)/peers/relorder_1e5.json

fuzz:
	scripts/deps.sh test fuzz
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=OFF -DZV_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	@# Each target starts from the seeds kept in fuzz/corpus/<target> (read only: new inputs
	@# go to the build's corpus folder) and uses fuzz/dict/<target>.dict when there is one. The
	@# leak checker skips the process-wide caches of outside libraries, as in the tests.
	@export LSAN_OPTIONS=suppressions=$(CURDIR)/tests/common/lsan.supp; \
	for f in $(BUILD_FUZZ)/fuzz/fuzz_*; do \
	  b=$$(basename $$f); t=$${b#fuzz_}; \
	  echo "== $$f"; mkdir -p $(BUILD_FUZZ)/corpus/$$b; \
	  dict=""; [ -f fuzz/dict/$$t.dict ] && dict="-dict=fuzz/dict/$$t.dict"; \
	  seeds=""; [ -d fuzz/corpus/$$t ] && seeds="fuzz/corpus/$$t"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) $$dict $(BUILD_FUZZ)/corpus/$$b $$seeds || exit 1; \
	done

deps:
	scripts/deps.sh test bench

clean:
	rm -rf build

# The two commands of the README: `make run` and `make test`. Each installs what is
# missing, builds, and then starts the window or runs every test.
BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
JOBS := $(shell nproc)

.PHONY: run test deps build web sanitize-test fuzz-test bench package format clean

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The page of docs/web.md in $(BUILD)/web: the converter compiled to WebAssembly. The
# first build also builds its libraries from Debian's sources, once.
web: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) --target web -j $(JOBS)

run: build
	./$(BUILD)/shell/lcdpage

# The sanitizer and fuzz runs go first so that the summary of every test ends the output.
test: build
	$(MAKE) sanitize-test
	$(MAKE) fuzz-test
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The tests once more under AddressSanitizer and UndefinedBehaviorSanitizer (all but
# the AVR toolchain runs, the real X server runs, the install and package runs and the
# format check, which test nothing new there).
sanitize-test: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLCDPAGE_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -LE 'avr|e2e|style|install'

# The picture readers, the font loader, the reader of C source with the run-length code
# and its C decoder under libFuzzer for 60 seconds, seeded with the test data (the
# converter's own texts in golden/, compressed ones in fuzz/) and two small fonts; any
# finding (crash, overrun, leak, undefined behaviour, hang, and for the C source and the
# code a heap above their ceiling for inputs of 64 KB) fails the run.
fuzz-test: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS=-O1 -DLCDPAGE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) --target picture_fuzz -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/corpus
	# The tests make their GIFs in memory; the fuzzer starts from two of ImageMagick's.
	convert -size 9x5 xc:white -fill black -draw 'point 2,1' $(FUZZ_BUILD)/corpus/seed.gif
	convert -delay 10 -size 6x4 xc:red xc:blue -interlace GIF $(FUZZ_BUILD)/corpus/seed-anim.gif
	# Small fonts of Debian's xfonts-base seed the font loader, compressed and not, and a
	# BDF font of three glyphs: one of them empty.
	cp /usr/share/fonts/X11/misc/4x6.pcf.gz /usr/share/fonts/X11/misc/5x7.pcf.gz $(FUZZ_BUILD)/corpus/
	gzip -dc /usr/share/fonts/X11/misc/micro.pcf.gz > $(FUZZ_BUILD)/corpus/micro.pcf
	printf '%s\n' 'STARTFONT 2.1' 'FONT -lcdpage-seed-medium-r-normal--8-80-75-75-c-50-iso10646-1' \
	  'SIZE 8 75 75' 'FONTBOUNDINGBOX 5 8 0 -2' 'STARTPROPERTIES 3' 'CHARSET_REGISTRY "ISO10646"' \
	  'CHARSET_ENCODING "1"' 'FONT_ASCENT 6' 'ENDPROPERTIES' 'CHARS 3' \
	  'STARTCHAR space' 'ENCODING 32' 'SWIDTH 500 0' 'DWIDTH 5 0' 'BBX 0 0 0 0' 'BITMAP' 'ENDCHAR' \
	  'STARTCHAR A' 'ENCODING 65' 'SWIDTH 500 0' 'DWIDTH 5 0' 'BBX 4 6 0 0' 'BITMAP' \
	  '60' '90' 'F0' '90' '90' '90' 'ENDCHAR' \
	  'STARTCHAR g' 'ENCODING 103' 'SWIDTH 500 0' 'DWIDTH 5 0' 'BBX 4 6 0 -2' 'BITMAP' \
	  '70' '90' '90' '70' '10' 'E0' 'ENDCHAR' 'ENDFONT' > $(FUZZ_BUILD)/corpus/seed.bdf
	./$(FUZZ_BUILD)/fuzz/picture_fuzz -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
	  -max_len=65536 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus tests/data

# Every benchmark, the web page's too; the table of their rows goes to $(BUILD)/bench.md
# (docs/performance.md). Exits 1 when a row misses its target, naming it.
bench: build web
	./bench/all.sh $(BUILD)

# The Debian package build/lcdpage_VERSION_ARCH.deb, its dependencies taken from the
# libraries the programs link.
package: build
	cd $(BUILD) && cpack -G DEB

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)

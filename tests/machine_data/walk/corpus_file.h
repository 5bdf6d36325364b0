// The fixture of the walks over the corpus: the test's parameter names one corpus file (a stem
// below the corpus folder, "chosen/STEM" for a variant), which is taken into a scratch folder of
// its own; the basics and the file manager are started, settings that change what the program
// reads are dropped and the clock is fixed.
#ifndef TESTS_MACHINE_DATA_WALK_CORPUS_FILE_H
#define TESTS_MACHINE_DATA_WALK_CORPUS_FILE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "machine_data/model/xconv.h"
#include "pass_fixture.h"
#include "tools/kv_test_support.h"
#include "walk/scratch.h"

namespace walk {

/* The folder of the corpus files. */
inline std::string corpus_dir() { return kvtest::data_file("corpus"); }

class CorpusFileTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(md_test::start_basics());
        xconv_set_clock(md_test::fixed_clock);
        for (const char *v : {"KVII_RVX_REV_HISTORY", "KVII_MDF_DIR"})
            ::unsetenv(v);
        scratch_ = std::make_unique<Scratch>(kvtest::tmp_dir());
        name_ = scratch_->take(corpus_dir() + "/" + GetParam() + ".mdfa");
    }
    void TearDown() override { scratch_.reset(); }

    std::unique_ptr<Scratch> scratch_;
    std::string name_; /* the file in the scratch folder */
};

} // namespace walk

#endif

// JsonFloat at the ends of the double range: the text must still read back
// as a finite number (found by the json_text fuzz harness).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "foundation/json_text.h"

namespace orvan {

namespace {

TEST(JsonFloatLimites, LargestDoublesStayFiniteNumbers) {
  const double maximo = std::numeric_limits<double>::max();
  const struct {
    double valor;
    const char* esperado;
  } casos[] = {
      // Rounding to 15 digits would give 1.79769313486232e308: beyond range.
      {maximo, "1.79769313486231e308"},
      {-maximo, "-1.79769313486231e308"},
      {std::nextafter(maximo, 0.0), "1.79769313486231e308"},
      // Below the band the usual rounding stays.
      {1.797693134862314e308, "1.79769313486231e308"},
      {1.7e308, "1.7e308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
  };
  for (const auto& c : casos) {
    const std::string texto = JsonFloat(c.valor);
    EXPECT_EQ(texto, c.esperado) << c.valor;
    // strtod, unlike from_chars, reads subnormals without complaint.
    const double leido = std::strtod(texto.c_str(), nullptr);
    EXPECT_TRUE(std::isfinite(leido)) << texto;
    EXPECT_NE(leido, 0.0) << texto;
  }
}

}  // namespace

}  // namespace orvan

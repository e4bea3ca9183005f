/*
 * Builds one synthetic letter page as a flat list of positioned items: the logo first, when it
 * loads, then each text with its width already measured through the caller's metrics. Captions and
 * coordinates are fixed, while the employee number feeds the name and the varying figures through
 * small formulas, so equal numbers give equal texts. Accented letters are single Windows-1252
 * bytes written as hex escapes, not UTF-8.
 */
#include "bench_page.h"

#include <fmt/format.h>

#include "platform/render/page_pictures.h"

namespace koru2::bench {

std::shared_ptr<const Bitmap> demo_logo() {
  // The lambda runs on the first call only, so a null result is kept as well and the load is not
  // tried again.
  static const std::shared_ptr<const Bitmap> logo = [] {
    auto loader = make_pixbuf_loader();
    return loader->load(KORU2_SOURCE_DIR "/assets/logo-norte.png");
  }();
  return logo;
}

Page letter_page(int employee, TextMetrics& metrics) {
  Page page;
  page.number = 1;
  FontSpec body;
  FontSpec bold;
  bold.bold = true;
  FontSpec title;
  title.size_pt = 10;
  title.bold = true;
  auto text = [&](std::int32_t x, std::int32_t y, const FontSpec& font, std::string s) {
    TextItem t;
    t.x = x;
    t.y = y;
    t.font = font;
    // The width has to be taken before the next line moves the string away.
    t.width = metrics.width(font, s);
    t.text = std::move(s);
    page.items.emplace_back(std::move(t));
  };
  // Without a logo the page simply holds one item fewer.
  if (auto logo = demo_logo()) {
    ImageItem image;
    image.x = 364;
    image.y = 114;
    image.width = 1015;
    image.height = 918;
    image.path = "logo-norte.png";
    image.bitmap = logo;
    page.items.emplace_back(std::move(image));
  }
  const int n = employee;
  text(3000, 200, title, "Industrias del Norte S.A.S.");
  text(3300, 400, body, "900.123.456-7");
  text(400, 1300, body, "Medell\xEDn,");
  text(2200, 1300, body, "Julio12 de 2024");
  text(400, 1900, body, "Se\xF1or(a) :");
  text(400, 2100, bold, fmt::format("Restrepo G\xF3mez Juan Carlos {}", n));
  text(3400, 2100, body, fmt::format("{}", 1000 + n));
  text(4400, 2100, body, fmt::format("{}", 1300 + n % 7));
  text(5300, 2100, body, "Finanzas y contabilidad");
  text(400, 2500, body, "Con la presente le informamos que Ud. sale a disfrutar de sus vacaciones por el periodo causado entre el");
  // The remainder keeps the day within 01 to 28, which every month has: employee 30 gives 03.
  text(7000, 2500, body, fmt::format("{:02}.03.2023", 1 + n % 28));
  text(400, 2650, body, fmt::format("y el {:02}.03.2024 , a partir del proximo", 1 + n % 28));
  text(3000, 2650, body, "02.07.2024 hasta el 18.07.2024 . Debe regresar a sus labores el 19.07.2024");
  const char* captions[] = {"Dias Dinero :", "Dias Difrutados :", "Dias Habiles :", "Salario Mensual"};
  for (int i = 0; i < 4; ++i) {
    text(400, 3100 + 150 * i, bold, captions[i]);
    // The last row is the salary, so employee 1 gets "4,001,000"; the others wrap at 20, so
    // employee 19 gets 19, 0 and 1.
    text(2200, 3100 + 150 * i, body, i == 3 ? fmt::format("4,{:03},000", n % 1000) : fmt::format("{}", (n + i) % 20));
  }
  text(5000, 3250, bold, "Periodo de Causaci\xF3n :");
  text(5000, 3400, bold, "Periodo de Vacaciones :");
  const char* heads[] = {"Concepto", "Descripcion", "Horas", "Valor", "Valor", "Neto", "Promedio", "Devengados", "Deduciones", "Salario"};
  // Seven headings fill the lower row; the last three wrap to x 400, 1150 and 1900 on the row
  // above it, at y 3850.
  for (int i = 0; i < 10; ++i) text(400 + 750 * (i % 7), i < 7 ? 4000 : 3850, bold, heads[i]);
  const char* concepts[] = {"Sueldo b\xE1sico", "Vacaciones disfrutadas", "Prima vacacional", "Aporte salud",
                            "Aporte pensi\xF3n", "Fondo de empleados ahorro", "Seguro de vida"};
  for (int i = 0; i < 7; ++i) {
    const std::int32_t y = 4200 + 150 * i;
    text(450, y, body, fmt::format("{:03}", 1 + 50 * i));
    text(1100, y, body, concepts[i]);
    text(3400, y, body, fmt::format("{}.00", 8 * (i + 1)));
    // Zero padding keeps three digits after the comma: employee 1 in row 2 gives "141,075".
    text(4300, y, body, fmt::format("{},{:03}", 140 + n % 900, (37 * i + n) % 1000));
  }
  text(1200, 5400, bold, "Total ....");
  text(3400, 5400, bold, "128.00");
  text(4300, 5400, bold, fmt::format("3,{:03},000", n % 1000));
  text(400, 6000, bold, "Observaciones :");
  for (int i = 0; i < 3; ++i)
    text(1300, 6200 + 150 * i, body, "_____________________________________________________________________________________________________");
  text(1300, 6800, body, "El suscrito Trabajador hace constar que en esta fecha recibio de la empresa el valor correspondiente a las vacaciones");
  text(1300, 6950, body, "a que se ha hecho acreedor y que seran disfrutadas de acuerdo a los datos de este comprobante.");
  text(400, 7400, body, "Atentamente,");
  text(1500, 8000, body, "__________________________________");
  text(5500, 8000, body, "___________________________________");
  text(1600, 8150, body, "VoBo Director Relaciones Industriales");
  text(5500, 8150, body, "Recibi Conforme");
  text(400, 8600, body, "Area : Finanzas,Depto : Contabilidad");
  return page;
}

}  // namespace koru2::bench

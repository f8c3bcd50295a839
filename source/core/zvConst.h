// The shared resource strings of the core services, with their string-table ids.
// zvConst has no state: a language module may register other texts under the same ids.
#pragma once

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"

inline constexpr TResString errGet{65524, "Ошибка получения %s"_z};
inline constexpr TResString errNil{65525, "Попытка обратиться к несозданному (nil) объекту"_z};
inline constexpr TResString errNoItf{65526, "Интерфейс %s не доступен"_z};
inline constexpr TResString errNoMethod{65527, "Метод %s не реализован"_z};
inline constexpr TResString errNoFile{65528, "Файл \"%s\" не найден"_z};
inline constexpr TResString errObsolete{65529, "Метод %s больше не поддерживается"_z};
inline constexpr TResString errCreateObj{65530, "Ошибка создания объекта \"%s\""_z};
inline constexpr TResString errParam{65531, "Неверный параметр"_z};
inline constexpr TResString errParamNil{65532, "Неверный параметр (nil)"_z};
inline constexpr TResString errReadOnlyFmt{65533, "Объект доступен только для чтения: %s"_z};

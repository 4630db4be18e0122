#pragma once

// Which persons a person query returns; stored nowhere.
//
//   all:     every readable Person object becomes its own person
//   primary: one person per nick and type, caregivers first, then children

enum class PersonScope { all = 0, primary = 1 };

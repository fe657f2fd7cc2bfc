CREATE DATABASE IF NOT EXISTS `hive_external_sales`;

CREATE EXTERNAL TABLE `hive_external_sales`.`alltypes` (
  `c_tinyint` TINYINT NULL  COMMENT "",
  `c_smallint` SMALLINT NULL  COMMENT "",
  `c_int` INT NULL  COMMENT "an \"int\" with a back\\slash",
  `c_integer` INT NULL  COMMENT "",
  `c_bigint` BIGINT NULL  COMMENT "",
  `c_float` FLOAT NULL  COMMENT "",
  `c_double` DOUBLE NULL  COMMENT "",
  `c_boolean` BOOLEAN NULL  COMMENT "",
  `c_dec` DECIMAL(38, 10) NULL  COMMENT "",
  `c_dec_p` DECIMAL(5, 0) NULL  COMMENT "",
  `c_dec_bare` DECIMAL(10, 0) NULL  COMMENT "",
  `c_dec_big_scale` DECIMAL(30, 29) NULL  COMMENT "",
  `c_date` DATE NULL  COMMENT "",
  `c_time` DATETIME NULL  COMMENT "",
  `c_datetime` DATETIME NULL  COMMENT "",
  `c_timestamp` DATETIME NULL  COMMENT "",
  `c_char` STRING NULL  COMMENT "",
  `c_varchar` STRING NULL  COMMENT "it's",
  `c_string` STRING NULL  COMMENT "line one",
  `say "hi" back\slash` STRING NULL  COMMENT "money \"gross\"	tab \\N",
  `c_binary` STRING NULL  COMMENT "",
  `c_array` STRING NULL  COMMENT "",
  `c_map` STRING NULL  COMMENT "",
  `c_struct` STRING NULL  COMMENT "",
  `#tag` STRING NULL  COMMENT "a column whose name begins with #",
  `c_after_tag` INT NULL  COMMENT "still a column"
) ENGINE=hive
COMMENT ""
PROPERTIES (
  "database" = "sales",
  "resource" = "hive_external_resource",
  "table" = "alltypes"
);

CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`public__MixedCase` (
  `Id` INT NOT NULL  COMMENT "",
  `Name` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`Id`)
COMMENT ""
DISTRIBUTED BY HASH(`Id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__all_types` (
  `id` INT NOT NULL  COMMENT "",
  `c_smallint` SMALLINT NULL  COMMENT "",
  `c_smallserial` SMALLINT NOT NULL  COMMENT "",
  `c_integer` INT NOT NULL  COMMENT "",
  `c_bigint` BIGINT NULL  COMMENT "",
  `c_bigserial` BIGINT NOT NULL  COMMENT "",
  `c_real` FLOAT NULL  COMMENT "",
  `c_float24` FLOAT NULL  COMMENT "",
  `c_double` DOUBLE NULL  COMMENT "",
  `c_float` DOUBLE NULL  COMMENT "",
  `c_boolean` BOOLEAN NULL  COMMENT "",
  `c_date` DATE NULL  COMMENT "",
  `c_ts` DATETIME NULL  COMMENT "",
  `c_ts3` DATETIME NULL  COMMENT "",
  `c_tstz` DATETIME NULL  COMMENT "",
  `c_numeric` DECIMAL(27, 0) NULL  COMMENT "",
  `c_numeric_10_2` DECIMAL(10, 2) NULL  COMMENT "",
  `c_numeric_40_5` DECIMAL(27, 5) NULL  COMMENT "",
  `c_numeric_30_29` DECIMAL(27, 26) NULL  COMMENT "",
  `c_numeric_5_5` DECIMAL(5, 5) NULL  COMMENT "",
  `c_decimal` DECIMAL(12, 4) NULL  COMMENT "",
  `c_money` DECIMAL(27, 2) NULL  COMMENT "",
  `c_bit` TINYINT NULL  COMMENT "",
  `c_bit12` SMALLINT NULL  COMMENT "",
  `c_bit40` BIGINT NULL  COMMENT "",
  `c_bit64` LARGEINT NULL  COMMENT "",
  `c_varbit` TINYINT NULL  COMMENT "",
  `c_varbit40` BIGINT NULL  COMMENT "",
  `c_char` STRING NULL  COMMENT "",
  `c_varchar` STRING NULL  COMMENT "",
  `c_text` STRING NULL  COMMENT "",
  `c_json` STRING NULL  COMMENT "",
  `c_jsonb` STRING NULL  COMMENT "",
  `c_uuid` STRING NULL  COMMENT "",
  `c_bytea` STRING NULL  COMMENT "",
  `c_int_array` STRING NULL  COMMENT "",
  `c_text_array` STRING NULL  COMMENT "",
  `c_interval` STRING NULL  COMMENT "",
  `c_time` STRING NULL  COMMENT "",
  `c_timetz` STRING NULL  COMMENT "",
  `c_mood` STRING NULL  COMMENT "",
  `c_posint` INT NULL  COMMENT "",
  `c_inet` STRING NULL  COMMENT "",
  `c_xml` STRING NULL  COMMENT "",
  `MixedCol` INT NULL  COMMENT "",
  `we``ird col` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__dot.ted` (
  `a` INT NULL  COMMENT "",
  `b c` STRING NULL  COMMENT "",
  `d` DATE NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`a`, `b c`, `d`)
COMMENT ""
DISTRIBUTED BY HASH(`a`, `b c`, `d`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__exact_pkey` (
  `id` INT NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__fk_only` (
  `gen_id` INT NOT NULL  COMMENT "",
  `qty` INT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`gen_id`, `qty`)
COMMENT ""
DISTRIBUTED BY HASH(`gen_id`, `qty`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__measurements` (
  `id` BIGINT NOT NULL  COMMENT "",
  `logdate` DATE NOT NULL  COMMENT "",
  `reading` DECIMAL(8, 3) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`, `logdate`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `logdate`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__order_items` (
  `order_id` INT NOT NULL  COMMENT "",
  `line_no` SMALLINT NOT NULL  COMMENT "",
  `sku` STRING NOT NULL  COMMENT "",
  `qty` INT NOT NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`order_id`, `line_no`)
COMMENT ""
DISTRIBUTED BY HASH(`order_id`, `line_no`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__order_lines` (
  `order_id` INT NOT NULL  COMMENT "",
  `line_no` SMALLINT NOT NULL  COMMENT "",
  `note` STRING NULL  COMMENT "",
  `qty` INT NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`order_id`, `line_no`)
COMMENT ""
DISTRIBUTED BY HASH(`order_id`, `line_no`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__orders` (
  `id` INT NOT NULL  COMMENT "",
  `code` STRING NOT NULL  COMMENT "",
  `customer_id` BIGINT NULL  COMMENT "",
  `amount` DECIMAL(10, 2) NOT NULL  COMMENT "",
  `created_at` DATETIME NOT NULL  COMMENT "",
  `note` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__pk_named` (
  `id` BIGINT NOT NULL  COMMENT "",
  `label` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__with blank` (
  `a` INT NULL  COMMENT "",
  `b` STRING NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`a`, `b`)
COMMENT ""
DISTRIBUTED BY HASH(`a`, `b`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`sales__customers` (
  `id` BIGINT NOT NULL  COMMENT "",
  `email` STRING NOT NULL  COMMENT "",
  `name` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`sales__orders` (
  `id` BIGINT NOT NULL  COMMENT "",
  `total` DECIMAL(27, 2) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`public__events_0_auto_shard` (
  `id` BIGINT NOT NULL  COMMENT "",
  `at` DATETIME NULL  COMMENT "",
  `payload` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE DATABASE IF NOT EXISTS `crm`;

CREATE TABLE IF NOT EXISTS `crm`.`Mixed Schema__Odd Table` (
  `k` INT NOT NULL  COMMENT "",
  `v` DECIMAL(27, 0) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`k`)
COMMENT ""
DISTRIBUTED BY HASH(`k`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `crm`.`audit__contacts` (
  `id` INT NULL  COMMENT "",
  `changed_at` DATETIME NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `changed_at`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `changed_at`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `crm`.`audit__log_2023` (
  `id` BIGINT NOT NULL  COMMENT "",
  `at` DATETIME NOT NULL  COMMENT "",
  `what` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `crm`.`audit__log_2024` (
  `id` BIGINT NOT NULL  COMMENT "",
  `at` DATETIME NOT NULL  COMMENT "",
  `what` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `crm`.`public__contacts` (
  `id` INT NOT NULL  COMMENT "",
  `email` STRING NOT NULL  COMMENT "",
  `full_name` STRING NULL  COMMENT "",
  `tags` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
